// What ornivel attributes size and bound print: the fixed-size plan and the
// upper deviation limit, with the conclusion in the auditor's words.
#pragma once

#include <cstdint>
#include <string>

#include "ornivel/attributes.h"

namespace ornivel_rendering {

enum class AttributeFormat { text, json, csv };

// The inputs shown beside a result; the percentages are the result's own
// exact decimals.
struct AttributeSizeInputs {
  AttributeFormat format = AttributeFormat::text;
  std::int64_t populationSize = 0;  // 0: none given
};

struct AttributeBoundInputs {
  AttributeFormat format = AttributeFormat::text;  // text or json
  std::int64_t drawn = 0;
  std::int64_t deviations = 0;
  std::int64_t populationSize = 0;  // 0: none given
};

// text: the plan and its conclusion in words; csv: a header and one row;
// json: one object with sampleSize and allowedDeviations beside the inputs
// and the conclusion.
std::string formatAttributeSize(const AttributeSizeInputs& inputs,
                                const ornivel::AttributeSizeResult& result);

// text: the upper limit and, with a tolerable rate, the conclusion; json: one
// object with upperBoundRate (a fraction) and, for the hypergeometric method,
// upperBoundK, beside the inputs and the conclusion (null without a
// tolerable rate).
std::string formatAttributeBound(const AttributeBoundInputs& inputs,
                                 const ornivel::AttributeBoundResult& result);

// The conclusion in words, as text and JSON show it.
std::string attributeSizeConclusion(const ornivel::AttributeSizeResult& result);
std::string attributeBoundConclusion(const ornivel::AttributeBoundResult& result);

}  // namespace ornivel_rendering
