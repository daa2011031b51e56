// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Two spaces where the style indents four.
int twice(int n)
{
  return 2 * n;
}
