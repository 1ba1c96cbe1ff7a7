// How long a call takes: the one table of measured times that the help, the
// guide's page on how long a call takes and the plug-in's help file show, and
// the estimate the tool gives before a long call, scaled from it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ornivel_cli {

// The table as text, each line indented by two spaces and ended by a
// newline (the guide's page and Ornivel.m show the same lines).
std::string measuredTimesTable();

// The time a boundary of N items is expected to take on this build, in
// whole seconds, as a range: from the faster case of the table to the
// slower, on two threads as the tool runs, scaled from N = 1,000,000 by
// N^1.5 (by N^2 with bandWalk, the walk that weights which are negative or
// not finite need).
struct TimeEstimate {
  std::uint64_t fewestSeconds = 0;
  std::uint64_t mostSeconds = 0;
};
TimeEstimate estimatedTime(std::int32_t populationSize, bool bandWalk);

// "about 45 s to 2 minutes", "about 3 to 7 hours".
std::string timeRangeText(const TimeEstimate& estimate);

// Whether some weight is negative or not finite (which the window walk
// hands to the band walk), judged from the bits alone.
bool needsBandWalk(const std::vector<double>& weights);

// The line the tool writes on standard error before a call expected to take
// more than a minute ("N = 3000000: this will take about 4 to 10 minutes
// ..."), or an empty string.
std::string longCallNotice(std::int32_t populationSize, bool bandWalk);

}  // namespace ornivel_cli
