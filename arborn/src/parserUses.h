// The count of parser uses: libxml2's global parser state is cleaned up when nothing uses it.
#pragma once

namespace arborn {

// A document came into being (created, parsed or copied) and uses the parser until it is freed.
void documentTakesParser();
// A document was freed (or a parse failed): its use ends.
void documentGivesParserBack();

}  // namespace arborn
