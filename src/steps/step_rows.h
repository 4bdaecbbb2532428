// The rows of the steps' table, each made by a function of its own (see step_catalogue.h).
// Internal to the steps library: everyone else reads them through stepCatalogue().
#pragma once

#include "steps/step_catalogue.h"

namespace brisko {

StepDescription duplicatesRow();
StepDescription keywordsRow();
StepDescription validationRow();
StepDescription sortRow();
StepDescription domainsRow();
StepDescription suppressionRow();

}  // namespace brisko
