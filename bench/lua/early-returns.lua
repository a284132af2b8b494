local function sign(x)
    if x < 0 then return -1 end
    if x == 0 then return 0 end
    return 1
end

local i = -2000000
local n = 0
while i < 3000000 do
    n = n + sign(i)
    i = i + 1
end
print(n)
