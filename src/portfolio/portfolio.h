// The portfolio windows: effects, their statements, remittances, bank files, cheques and receipts.
#pragma once

namespace korvex::portfolio {

// Registers this folder's windows with the shell's dispatch.
void registerPortfolioWindows();

}  // namespace korvex::portfolio
