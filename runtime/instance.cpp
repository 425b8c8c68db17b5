// Compiles the instance profile once per instance, so that its consistency checks run in every build.
#include "runtime/instance.h"
