/*
 * Passes the program's arguments unchanged to sidecar_main.
 */
#include "mcp/sidecar.h"

int main(int argc, char** argv) { tavro::mcp::sidecar_main(argc, argv); }
