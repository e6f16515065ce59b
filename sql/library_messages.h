// The messages the library registers during one call, taken out of its
// register to be handed to SQL as an error text.
#pragma once

#include <string>

namespace lg_sql {

class LibraryMessages {
  public:
    LibraryMessages();
    // What was registered since construction (or the last take), on one
    // line, each message's newline made "; "; those messages are removed
    // from the register.  "" when there were none.
    std::string take();

  private:
    int mark_;
};

}  // namespace lg_sql
