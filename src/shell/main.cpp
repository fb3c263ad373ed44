/*
 * Hands the command line to runProgram() and returns 0 if that call returns.
 */
#include "shell/application.h"

int main(int argc, char** argv) {
    tillow::runProgram(argc, argv);
}
