// The auditor's commands around the boundary:
//
//   ornivel select [OPTIONS] (--population FILE [--id-column NAME] | --count N) [--seed SEED]
//       the order in which to draw the items (draw_order.h)
//   ornivel worksheet [OPTIONS] N LIMIT ODDS [--population FILE [--id-column NAME]] [--seed SEED]
//       one row per draw: the item, the boundary, a blank marked column
//   ornivel evaluate [OPTIONS] (--worksheet FILE | N LIMIT ODDS) [--findings LIST|FILE]
//   ornivel evaluate [OPTIONS] N LIMIT ODDS --drawn n --marked k
//       the findings against the boundary, and the posterior they give
//
// N, LIMIT, ODDS and --weights as for the boundary. Each command's --help
// says the rest.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ornivel_cli {

// select, worksheet or evaluate.
bool isEvaluationCommand(const std::string& name);

// args are the arguments after the command's name; the same streams and
// exit statuses as runTool.
int runEvaluationCommand(const std::string& name, const std::vector<std::string>& args,
                         std::FILE* in, std::FILE* out, std::FILE* err);

}  // namespace ornivel_cli
