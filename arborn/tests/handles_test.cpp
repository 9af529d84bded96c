#include <arborn/arborn.h>
#include <gtest/gtest.h>
