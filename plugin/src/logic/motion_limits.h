#pragma once

#include "logic/unit_measures.h"

#include <string>

// The limits a Move To may carry, as the program node's form offers them.
// Qt Core only: the node and its tests decide it without a widget.
namespace motion_limits {

// The largest value the form offers for each limit, in the unit system's own
// units (metres or yards, degrees); every range starts at 0. The form's range
// label shows the same numbers.
struct Offered {
    double speed;
    double acc;
    double wspeed;
    double wacc;
};
Offered offered(zuno::velmo::UnitType unit);

// The four limits as the node stores them: SI texts, empty when not set.
struct Stored {
    std::string speed;
    std::string acc;
    std::string wspeed;
    std::string wacc;
};

// Whether every stored limit is one the form offers in `unit`: not set (the
// script writes text that is no number as not set too), or a number that,
// shown as the form shows it, lies within its range.
bool allOffered(const Stored& stored, zuno::velmo::UnitType unit);

} // namespace motion_limits
