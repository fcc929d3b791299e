# The folders of src/ as layers, from the bottom up: the one place where their order is
# declared. A folder may include headers of, and its library may link to, only folders on an
# earlier line; folders on one line are peers and see nothing of each other. A new folder is
# added here before it has code (an undeclared folder fails the check).
#
# The check runs as the test "layers"; to see the include graph:
#   cmake -P cmake/CheckLayers.cmake
set(NETSIM_LAYERS
    "common"
    "platform"
    "simulator/kernel"
    "simulator/xml"
    "simulator/os simulator/stats"
    "simulator/ethernet"
    "simulator/tsn"
    "simulator/bus"
    "simulator/flows"
    "simulator/ip"
    "simulator/com"
    # Below capture: replayed PTP frames are decoded with the time synchronisation's messages.
    "simulator/timesync"
    "simulator/streams simulator/capture simulator/nr simulator/actions simulator/counters"
    "simulator/model db"
    "host report"
    "cli launcher")

# The library a folder builds: netsim_<last part of its path>.
function(netsim_layer_target folder out)
  string(REGEX REPLACE ".*/" "" leaf "${folder}")
  set(${out} "netsim_${leaf}" PARENT_SCOPE)
endfunction()

# Fails the configuration when the library of a folder links to the library of a folder that
# is not below it. Call once every folder's library is defined.
function(netsim_check_layer_links)
  set(level 0)
  foreach(line IN LISTS NETSIM_LAYERS)
    string(REPLACE " " ";" folders "${line}")
    foreach(folder IN LISTS folders)
      netsim_layer_target(${folder} target)
      set(level_of_${target} ${level})
    endforeach()
    math(EXPR level "${level} + 1")
  endforeach()
  foreach(line IN LISTS NETSIM_LAYERS)
    string(REPLACE " " ";" folders "${line}")
    foreach(folder IN LISTS folders)
      netsim_layer_target(${folder} target)
      if(NOT TARGET ${target})
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      foreach(link IN LISTS links)
        if(DEFINED level_of_${link} AND NOT level_of_${link} LESS level_of_${target})
          message(FATAL_ERROR "${target} links ${link}, which is not below it (cmake/Layers.cmake)")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
