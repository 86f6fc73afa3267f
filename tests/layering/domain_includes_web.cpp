// Must not compile: a domain library that reaches up into the web layer.
#include "web/envelope.h"
