// The operations library: the business rules of trip sheets, freight notes, expenses and
// driver data, with their postings to the monthly settlement.
#include "settlements/liquidac.h"
