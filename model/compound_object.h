// Compound objects of model parts with parent links.
#pragma once

void UpdateCompoundObjects();
