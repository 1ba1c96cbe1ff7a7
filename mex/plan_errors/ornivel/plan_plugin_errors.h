// Every error the OrnivelPlan plug-in raises, with its identifier: the one
// place they are named. The gateway raises them, the tests and the check of
// the help file's list read them from here.
#pragma once

namespace ornivel {

enum class PlanPluginError {
  notEnoughInputs,
  tooManyInputs,
  tooManyOutputs,
  invalidInputType,
  invalidPopulationSize,
  splitCountOutOfRange,
  invalidSampleSize,
  invalidMarkedCount,
  tooFewWeights,
  outOfMemory,
  computationFailed,
  pluginNotFound,  // raised by the help file, when the plug-in is not beside it
};

struct PlanPluginErrorName {
  PlanPluginError error;
  const char* identifier;
};

inline constexpr PlanPluginErrorName kPlanPluginErrors[] = {
    {PlanPluginError::notEnoughInputs, "OrnivelPlan:notEnoughInputs"},
    {PlanPluginError::tooManyInputs, "OrnivelPlan:tooManyInputs"},
    {PlanPluginError::tooManyOutputs, "OrnivelPlan:tooManyOutputs"},
    {PlanPluginError::invalidInputType, "OrnivelPlan:invalidInputType"},
    {PlanPluginError::invalidPopulationSize, "OrnivelPlan:invalidPopulationSize"},
    {PlanPluginError::splitCountOutOfRange, "OrnivelPlan:splitCountOutOfRange"},
    {PlanPluginError::invalidSampleSize, "OrnivelPlan:invalidSampleSize"},
    {PlanPluginError::invalidMarkedCount, "OrnivelPlan:invalidMarkedCount"},
    {PlanPluginError::tooFewWeights, "OrnivelPlan:tooFewWeights"},
    {PlanPluginError::outOfMemory, "OrnivelPlan:outOfMemory"},
    {PlanPluginError::computationFailed, "OrnivelPlan:computationFailed"},
    {PlanPluginError::pluginNotFound, "OrnivelPlan:pluginNotFound"},
};

inline const char* identifierOf(PlanPluginError error) {
  for (const PlanPluginErrorName& name : kPlanPluginErrors) {
    if (name.error == error) return name.identifier;
  }
  return "OrnivelPlan:computationFailed";
}

}  // namespace ornivel
