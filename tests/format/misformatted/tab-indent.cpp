// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A tab where the style indents with spaces.
int twice(int n)
{
	return 2 * n;
}
