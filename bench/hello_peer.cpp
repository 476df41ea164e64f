// The yardstick of sv's start-up: the smallest C++ program that prints a
// line through the standard streams, timed as a whole process beside
// `sv '\finish'` (designer_bench.cpp).
#include <iostream>

int main() { std::cout << "hello, world" << std::endl; }
