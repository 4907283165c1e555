#pragma once
// Merging the records of a received transfer table into a live table by a key.
//
// Each incoming record, in the incoming table's index order, is looked up among the
// live table's visible records by the key fields (exact text, an empty value as null,
// the first in index order winning), as a Locate would, but through one index made at
// the start: N records into M cost O((N + M) log M), never N x M. A record found is
// edited (or left alone), otherwise one is appended. Incoming nulls never overwrite a
// value, and the ID is never carried. A record of the same key merged earlier in the
// same run is found again, as long as it passes the live table's filter.

#include "store/ClientTable.h"

#include <QList>
#include <functional>

namespace lanmerge {

struct Rule {
    QList<int> keyFields;    // field numbers, the same in both layouts
    bool editFound = true;   // false: a record found is left as it is
    // Runs on the live record after the incoming values are written, before its post.
    std::function<void(TClientTable &live, int incomingRow)> beforePost;
    // Fields an incoming record must hold as text other than blanks, as a typed record must
    // (a contact's last name, a book's name); a record without one is skipped.
    QList<int> mustHold;
};

struct Outcome {
    int merged = 0;    // records edited or appended
    int skipped = 0;   // records without a required field, or whose post failed
    int left = 0;      // records found and left alone (editFound false)
};

// Fields 1 to the incoming table's field count minus 1 are written. The live table's
// pending edit must have been ended by the caller.
Outcome Merge(TClientTable &live, TClientTable &incoming, const Rule &rule);

// Ends a pending edit the way a move does: a changed record is posted through its
// record rules, an unchanged one discarded. A post that fails throws, the edit kept.
void EndPendingEdit(TClientTable &t);

}   // namespace lanmerge
