#pragma once

// What the program prints on standard output for the built-in schedule:
// the unit count, then one line per render in schedule order.
inline constexpr char ExpectedProgressLines[] =
    "SND_UNIT_NUM = 1440\n"
    "Render Track ch[2]\n"
    "Render Track ch[2]\n"
    "Render Track ch[2]\n"
    "Render Track ch[3]\n"
    "Render Track ch[1]\n"
    "Render Track ch[10]\n"
    "Render Track ch[11]\n";
