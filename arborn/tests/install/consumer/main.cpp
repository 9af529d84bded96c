/*
 * Parses a one-element document, gives the element a text child and prints the element as XML.
 */
#include <arborn/arborn.h>

#include <iostream>

int main()
{
    arborn::Document doc = arborn::Document::parse("<greeting/>");
    doc->documentElement()->appendChild(doc->createTextNode("hello"));
    std::cout << doc->documentElement()->dump() << "\n";
    return 0;
}
