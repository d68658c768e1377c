// tavro_app: the desktop program.
#include "app/shell/run.h"

int main(int argc, char** argv) { tavro::shell::run(argc, argv); }
