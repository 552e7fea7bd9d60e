// How much one peer on the bus may have the program do: every sender has a budget of calls that
// refills with time. A tray host asks a few times at each change; a peer that sends thousands of
// calls at once gets a short error for those over its budget, so that it cannot make the program
// build, and queue, an answer for each, and hosts on other connections go on as before.
#pragma once

#include <QHash>
#include <QString>
#include <chrono>

namespace blrqt {

class PeerBudget {
 public:
  using Clock = std::chrono::steady_clock;
  // Up to `burst` calls at once, then `perSecond` more each second.
  PeerBudget(double burst, double perSecond) : burst_(burst), perSecond_(perSecond) {}
  // Whether the peer may make one more call now; counts it if so.
  bool Take(const QString& peer, Clock::time_point now = Clock::now());

 private:
  struct Bucket {
    double calls;
    Clock::time_point at;
  };
  double Refilled(const Bucket& bucket, Clock::time_point now) const;

  double burst_, perSecond_;
  // Peers with some of their budget spent; one that has its whole budget again is forgotten.
  QHash<QString, Bucket> buckets_;
};

}  // namespace blrqt
