// ornivel attributes: fixed-size attribute plans in the auditor's terms.
//
//   ornivel attributes size --confidence PCT --tolerable PCT [--expected PCT]
//                           [--population N] [--method METHOD] [-f text|json|csv]
//   ornivel attributes bound --confidence PCT --drawn n --deviations k
//                            [--population N] [--method METHOD] [--tolerable PCT]
//                            [-f text|json]
//
// The definitions are the room's (attributes/include/ornivel/attributes.h)
// and the help text's.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ornivel_cli {

// args are the arguments after "attributes"; the same exit statuses as
// runTool.
int runAttributesCommand(const std::vector<std::string>& args, std::FILE* out, std::FILE* err);

std::string attributesCommandHelpText();

}  // namespace ornivel_cli
