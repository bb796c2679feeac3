// Every host interface in one include.
#pragma once

#include "host/commands.h"
#include "host/create.h"
#include "host/error.h"
#include "host/items.h"
#include "host/menus.h"
#include "host/methods.h"
#include "host/object.h"
#include "host/picture.h"
#include "host/relations.h"
#include "host/server.h"
#include "host/value.h"
#include "host/variables.h"
