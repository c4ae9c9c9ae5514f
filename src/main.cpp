#include "cli/driver.hpp"

int main(int argc, char** argv) { return pressby::run(argc, argv); }
