// The connection's pace and what its losses say, as timelines: a broker away, one
// that restarts or flaps, a network that drops the connection, and another panel
// taking the id over again and again. Only the last is told as another panel.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "mqtt/reconnect_plan.h"

namespace homeport {
namespace {

struct Step {
  enum Kind { accepted, failed, closedByBroker, droppedByNetwork } kind;
  double at;  // seconds
};

struct Timeline {
  const char* name;
  std::vector<Step> steps;
  std::vector<double> delays;  // after each failed try or loss, in seconds
  bool takenOver;
};

TEST(ReconnectPlan, PacesTheTriesAndTellsATakeOverOnlyFromItsPattern) {
  using S = Step;
  const Timeline timelines[] = {
      {"a broker away for a while, then back",
       {{S::accepted, 0},
        {S::closedByBroker, 60},
        {S::failed, 60.5},
        {S::failed, 61.5},
        {S::failed, 63.5},
        {S::failed, 65.5},
        {S::accepted, 67.5}},
       {0.5, 1, 2, 2, 2},
       false},
      {"a broker restarted three times, back before each next try",
       {{S::accepted, 0},
        {S::closedByBroker, 10},
        {S::accepted, 10.5},
        {S::closedByBroker, 20},
        {S::accepted, 20.5},
        {S::closedByBroker, 30},
        {S::accepted, 30.5}},
       {0.5, 0.5, 0.5},
       false},
      {"a broker flapping each second",
       {{S::accepted, 0},
        {S::closedByBroker, 1},
        {S::failed, 1.5},
        {S::accepted, 2.5},
        {S::closedByBroker, 3},
        {S::failed, 5},
        {S::accepted, 7},
        {S::closedByBroker, 8},
        {S::failed, 10},
        {S::accepted, 12},
        {S::closedByBroker, 13}},
       {0.5, 1, 2, 2, 2, 2, 2},
       false},
      {"a network that keeps dropping the connection",
       {{S::accepted, 0},
        {S::droppedByNetwork, 1},
        {S::accepted, 1.5},
        {S::droppedByNetwork, 2.5},
        {S::accepted, 3.5},
        {S::droppedByNetwork, 4.5},
        {S::accepted, 6.5},
        {S::droppedByNetwork, 7.5}},
       {0.5, 1, 2, 2},
       false},
      {"a connection that holds between the cuts starts the count again",
       {{S::accepted, 0},
        {S::closedByBroker, 1},
        {S::accepted, 1.5},
        {S::closedByBroker, 2.5},
        {S::accepted, 3.5},
        {S::closedByBroker, 20},
        {S::accepted, 20.5},
        {S::closedByBroker, 21},
        {S::accepted, 21.5}},
       {0.5, 1, 0.5, 1},
       false},
      // Each panel's try takes the id back from the other at once, and the other's
      // connection ends as soon as the next try of the first comes.
      {"another panel takes the id over at each of its tries",
       {{S::accepted, 0},
        {S::closedByBroker, 0.5},
        {S::accepted, 1},
        {S::closedByBroker, 2},
        {S::accepted, 3},
        {S::closedByBroker, 5}},
       {0.5, 1, 2},
       true},
  };
  for (const Timeline& t : timelines) {
    ReconnectPlan plan;
    std::vector<double> delays;
    const ReconnectPlan::Clock::time_point start{};
    for (const Step& s : t.steps) {
      const auto at =
          start + std::chrono::duration_cast<ReconnectPlan::Clock::duration>(std::chrono::duration<double>(s.at));
      ReconnectPlan::Delay delay{};
      switch (s.kind) {
        case Step::accepted: plan.accepted(at); continue;
        case Step::failed: delay = plan.tryFailed(); break;
        case Step::closedByBroker: delay = plan.lost(at, true); break;
        case Step::droppedByNetwork: delay = plan.lost(at, false); break;
      }
      delays.push_back(std::chrono::duration<double>(delay).count());
    }
    EXPECT_EQ(delays, t.delays) << t.name;
    EXPECT_EQ(plan.takenOver(), t.takenOver) << t.name;
  }
}

}  // namespace
}  // namespace homeport
