/*
 * Starts tx3view through tool_main, which supplies the disk and console.
 */
#include "view/tool_main.h"
#include "view/view.h"

int main(int argc, char** argv) { return tarnex::view::tool_main(argc, argv, tarnex::view::tx3view); }
