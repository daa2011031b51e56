// SPDX-FileCopyrightText: 2026 The Orvendel developers
// SPDX-License-Identifier: GPL-3.0-or-later

class Counter
{
public:
    // Initializers on the line of the constructor.
    Counter() : count(0), step(1) { }

private:
    int count;
    int step;
};
