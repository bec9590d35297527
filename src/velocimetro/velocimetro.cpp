#include "velocimetro/velocimetro.hpp"
