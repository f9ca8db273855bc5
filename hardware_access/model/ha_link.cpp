/*
 * Defines the link's destructor, which frees the units it owns.
 */
#include "hardware_access/model/ha_link.h"

CHaLink::~CHaLink() = default;
