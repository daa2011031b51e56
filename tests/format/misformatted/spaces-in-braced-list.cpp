// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Blanks inside a braced list.
const int sizes[] = { 16, 32, 48, 256 };
