#include "main/app_main.h"

int main(int argc, char** argv) { vexlo::app_main(argc, argv); }
