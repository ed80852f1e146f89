#pragma once
// The scale. The program installs the scale library's reader at start; screens ask for a weight
// with ProcitajTezinu, which returns the library's answer, or -1 after the pale yellow pop-up
// "Proverite da li je ispravno definisan komunikacioni port!!" when the call fails.

#include <functional>

using ScaleReader = std::function<double()>;
void setScaleReader(ScaleReader reader);
double ProcitajTezinu();
