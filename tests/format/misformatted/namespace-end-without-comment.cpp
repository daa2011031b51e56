// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An unnamed namespace whose closing brace does not say what it closes.
namespace {

int twice(int n)
{
    return 2 * n;
}

}
