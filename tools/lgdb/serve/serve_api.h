// The JSON API of lgdb serve over one database, read-only: each request is
// answered from the library's public calls, one at a time (the views a
// request makes are made by one thread at a time and freed before it is
// answered), with the tables counted again so that records other
// processes appended are seen.  No HTTP here: the server hands each
// request's path and parameters in and sends the reply out.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lg/db.h"

namespace lgdb::serve {

// Bounds on every request.
constexpr long kMaxPage = 1000;             // records in one page of rows or related
constexpr size_t kMaxExpression = 4096;     // bytes of an expression, a sort or a join list
constexpr size_t kMaxRelatedTables = 64;    // tables searched for related records

struct Reply {
    int status = 200;
    std::string body;
    std::string type = "application/json";
    std::string filename;  // sent as an attachment of this name when not empty
};

using Params = std::vector<std::pair<std::string, std::string>>;

class Api {
  public:
    // db names the open database, which the Api reads and does not close.
    // A join, subset or sort of a request still running after seconds (0:
    // no bound) is cut off (dbDEADLINE) and answered with status 503 and
    // its message.
    explicit Api(Dbptr db, double seconds = 0) : db_(db), seconds_(seconds) {}
    // The reply to GET path?params: /api/tables, /api/rows, /api/related,
    // /api/view; 404 for another path, 400 with a message for a bad
    // parameter, an unknown one or one given twice.
    Reply get(const std::string &path, const Params &params);
    // The views of the database's schema now: what a request leaves
    // behind (nothing, when every view it made was freed).
    long view_count();

  private:
    Reply dispatch(const std::string &path, const Params &params);
    Dbptr db_;
    double seconds_;
    std::mutex mutex_;
};

}  // namespace lgdb::serve
