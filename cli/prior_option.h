// The prior option every command that takes weights shares: --prior STATEMENT
// read from a command line, refused together with --weights, and the prior
// weights of a command's options, from a weights file or from the STATEMENT.
//
//   uniform                         every K weighs the same (no weights)
//   beta-binomial:ALPHA,BETA        alpha, beta > 0
//   sample:K,N[,F]                  an earlier sample of N items with K marked,
//                                   weighed by 0 < F <= 1 (default 1)
//   impartial                       P(K <= c) = 1/2
//   excess:P                        P(K > c) = P, 0 < P < 1
//   expected:RATE,CONFIDENCE        P(K <= c) = CONFIDENCE, its mode at RATE
//
// A command adds kPriorOptionRule to its table of options, calls
// readPriorOption on the command line it read, and priorWeightsOf once N and
// LIMIT are known.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "arguments.h"
#include "command_line.h"

namespace ornivel_cli {

inline constexpr OptionRule kPriorOptionRule = {
    'p', "prior",
    "a STATEMENT: uniform, beta-binomial:ALPHA,BETA, sample:K,N[,F], impartial, excess:P or "
    "expected:RATE,CONFIDENCE"};

// The STATEMENT's method and parameters into request (N and LIMIT are not
// touched); false with a message naming --prior.
bool parsePriorSpec(const std::string& statement, ornivel::PriorRequest* request,
                    std::string* problem);

// --prior of line into options (priorGiven, priorSpec, prior); false with a
// message when it is given twice, malformed, or given with --weights.
bool readPriorOption(const CommandLine& line, Options* options, std::string* problem);

// The prior weights of options: read from --weights (in for "-"), made from
// --prior, or none for the uniform prior (weights left empty, *hasWeights
// false). Sets options->priorWords for a prior made from --prior. false with
// a message for a file that cannot be read or a prior that is refused;
// throws std::bad_alloc as the computation does.
bool priorWeightsOf(Options* options, std::FILE* in, std::vector<double>* weights, bool* hasWeights,
                    std::string* problem);

// The prior's lines for a command's help.
std::string priorHelpText();

// The forms of a STATEMENT alone, one a line, as priorHelpText lists them.
std::string priorFormsText();

}  // namespace ornivel_cli
