#pragma once
#include <QString>
#include <QStringList>

namespace velmor::sim {

// The names of every simulated platform call, by service: the calls that pass through the fault
// table (their answer or cost can be scripted) and those the recorder only logs. A scripted fault
// is checked against it, so a misspelt call or service is refused instead of never matching.
namespace CallCatalogue {

enum class Kind { unknown, faultable, recordedOnly };

QStringList services();
bool isService(const QString& service);
Kind kind(const QString& service, const QString& call);
// Faultable calls of a service, sorted (for error messages).
QStringList faultableCalls(const QString& service);

} // namespace CallCatalogue

} // namespace velmor::sim
