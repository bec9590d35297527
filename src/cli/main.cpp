/*
 * Hands the arguments to the client and returns its exit status.
 */
#include "cli/cli.hpp"

int main(int argc, char** argv) { return quorvane::cli::Main(argc, argv); }
