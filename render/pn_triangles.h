// The tables of PN-triangle tessellation.
#pragma once

void BuildPnTables();
void FreePnTables();
