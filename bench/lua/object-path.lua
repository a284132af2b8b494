local point = {x = 0, y = 0}
local i = 0
while i < 2000000 do
    point.x = point.x + 1
    point.y = point.x - point.y
    i = i + 1
end
print(point.x .. " " .. point.y)
