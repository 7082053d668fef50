// The company the document-rule tests work on: trucks 0001-0003, trailers 0011 and
// 0012, drivers 000001-000003, and three expense concepts: 000001 paid cash (group
// 01), 000002 on credit in the group the test names, 000003 on credit (group 04) and
// spread over a period.
#pragma once

#include "settlements/company_fixture.h"

namespace korvex::testfix {

class FleetTest : public CompanyTest {
 protected:
  explicit FleetTest(const char* creditGroup) : creditGroup_(creditGroup) {}

  void SetUp() override {
    CompanyTest::SetUp();
    for (const char* c : {"0001", "0002", "0003"}) vehiculo("C", c);
    for (const char* c : {"0011", "0012"}) vehiculo("R", c);
    for (const char* c : {"000001", "000002", "000003"}) conductor(c);
    concepto("000001", "01", true);
    concepto("000002", creditGroup_, false);
    concepto("000003", "04", false, true);
  }

 private:
  const char* creditGroup_;
};

}  // namespace korvex::testfix
