/*
 * Starts the program by handing all control to tv::lib::run.
 */
#include "lib/run.hpp"

int main() { tv::lib::run(); }
