/*
 * Joins the reference steps with the sample institution's, which follow unless only the reference
 * steps are wanted.
 */
#include "data/seed_steps.h"

std::vector<SeedStep> SeedSteps(bool referenceOnly) {
    std::vector<SeedStep> steps = ReferenceSeedSteps(referenceOnly);
    if (!referenceOnly) {
        std::vector<SeedStep> more = SampleInstitutionSeedSteps();
        for (SeedStep& s : more) steps.push_back(std::move(s));
    }
    return steps;
}
