// Commands, dumps and traces of the scenario language whose subsystem is not built yet. Using one
// prints an error line naming that subsystem; the subsystem's own command file registers the real
// handler, which takes precedence, and the entry here can then go. Every planned name is built now.

#include "scenario/ScenarioCommands.h"
