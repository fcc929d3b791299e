#include "simulator/os/SoftwareComponent.h"
