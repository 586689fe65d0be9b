/*
 * Hands the command-line arguments unchanged to korva::runApplication and returns its result as
 * the process exit status.
 */
#include "app/Application.h"

int main(int argc, char** argv) {
    return korva::runApplication(argc, argv);
}
