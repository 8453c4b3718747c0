/*
 * Entry point: hands the whole program to tv::app::run, which never returns.
 */
#include "app/run.hpp"

int main() { tv::app::run(); }
