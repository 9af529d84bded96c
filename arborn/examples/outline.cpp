// Prints the outline of the XML file named on the command line.
#include <arborn/arborn.h>

#include <fstream>
#include <iostream>

// Parses the file as a stream and writes the document's debug_dump to standard output; the exit
// code is 2 for a wrong argument count, 1 when opening or parsing fails, and otherwise 0.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: arborn-outline FILE.xml\n";
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::cerr << "arborn-outline: cannot open " << argv[1] << "\n";
        return 1;
    }
    arborn::Document document = arborn::Document::parse(input, argv[1]);
    if (!document) {
        std::cerr << "arborn-outline: " << argv[1] << " is not well-formed XML\n";
        return 1;
    }
    std::cout << document->debug_dump(0);
    return 0;
}
