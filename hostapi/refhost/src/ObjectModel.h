// The reference host's object model: the expressions a bound property answers.
//   Echo::<name>Action     {"expression": ..., "parameters": ...} as received
//   Fail::<name>Action     throws, naming the expression
//   Document::listAction   [{"id", "title", "updated"}...], newest first; parameter "search"
//   Document::getAction    {"id", "title", "body", "updated"}; parameter "id"
//   Document::saveAction   the saved document; parameters "title", "body", and "id" to change one
#pragma once

namespace refhost {

class DocumentStore;

// Registers the handlers with the host library; the store must outlive every evaluation.
void registerObjectModel(DocumentStore& store);

}  // namespace refhost
